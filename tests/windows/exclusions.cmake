# What of the test suite does not run in the Windows build, each with its reason: the one place
# that says so. Everything else is cross-built and run under Wine, one process per binary
# (scripts/test-windows).

# Folders whose test binaries are not built for Windows.
set(TQ_WINDOWS_SKIPPED_FOLDERS
  # Kills silent starts with signals at random moments, limits file sizes with setrlimit,
  # watches files with inotify and starts programs with fork and exec: POSIX process control.
  reliability
  # Runs bash scripts on the Linux build's install and pack (cmake --install, cpack).
  scripts
)

# Test sources left out of their binary on Windows.
set(TQ_WINDOWS_SKIPPED_SOURCES
  # flock, fork, signals and file modes: the POSIX temporary-file lock. The Windows lock (an
  # open handle that shares nothing) is tested in windows/.
  files/tempfile_test.cpp
  # Children made with fork end in the middle of a write; file-size limits (setrlimit).
  presetdb/journal_test.cpp
  presetdb/build_posix_test.cpp
  presetdb/readable_failure_test.cpp
  # Starts the real program with fork and exec (its silent start and usage answers). The
  # Windows program's silent start is compared with the Linux one's by windows/silent_start.sh,
  # its usage answers by windows/usage_answers.sh.
  app/silent_start_test.cpp
  app/usage_test.cpp
  # Holds the lock of a running writer with flock; the Windows lock is an open handle
  # (windows/: TemporaryFileOfALiveWriterIsNotSweptButALeftoverIs).
  app/window_posix_test.cpp
  # Modes, umask, tmpfs mounts and file-size limits of POSIX file systems.
  ini/ini_posix_test.cpp
)

# Single test cases left out (GoogleTest patterns), each for the reason above it.
set(TQ_WINDOWS_SKIPPED_CASES
  # Checks the POSIX mode bits and the inode of a replaced file; Windows keeps attributes
  # instead (windows/: ReplacedFileKeepsItsHiddenAttributeAndNoTemporaryFileStays).
  "Files/ReplaceFileContentsTest.ReplacesTheBytesAndKeepsTheMode/*"
  # Makes names that differ only in letter case side by side in one folder: a Windows folder
  # cannot hold them, and the file system itself finds a name whatever its case.
  "Files/PathIgnoringCaseTest.*"
  # The POSIX command-line rule: a value ends only at a blank, "/" and a keyword, and the
  # LOGFILE value keeps its letter case. Windows keeps the original rule (windows/:
  # WindowsCommandLine, WindowsStart).
  "Table/StartMode.FlagsAndLogfile/*"
  "ReadCommand.VeryLongValuesAndOddSeparatorsNeverFail"
  "ErrorSub.IntegratedStartLogsToTheNamedFileKeepingItsCase"
  "Modes/ConfirmCancelModes.AsksLogsAndAnswers/Integrated*"
  # Paths spelt with "/", and names that differ only in letter case side by side; the Windows
  # spelling is WindowsPaths in windows/.
  "FileLocations.PathsFollowTheProgramFile"
  "FileLocations.FixedNamesAreFoundWhateverTheirCase"
  "FileLocations.CopyDirectoryWithOrWithoutTrailingSeparator"
  # Symbolic links and names beginning with "." as the hidden files; Windows hides by attribute
  # (windows/: HiddenOrSystemFileDoesNotExistForThePrograms).
  "FileLocations.ExistenceMeansAVisibleRegularFile"
  # Tells a replacement by the file's inode, which Windows does not keep.
  "Batch.ReplacesTheFileOnce"
  # On Linux a Jet file is refused; on Windows it opens through ODBC, which Wine lacks.
  "Rows/NotADatabase.IsAFailureNamingTheFile/JetFile"
)
