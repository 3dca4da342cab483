// The house constants: every failure number the program raises itself and the two line breaks
// its texts use. Each has one home here, so a number or a break means the same everywhere.
#pragma once

#include <cstdint>

namespace tq {

// The program's own line break inside the texts it shows and logs: LF, then CR. Its boxes and
// log records always had the breaks in this order; the bytes stay as they were.
inline constexpr const char* kMessageBreak = "\n\r";
// The ordinary line break, CR LF: ends each record of the log files and breaks the lines of
// texts written for people to read (the database notice, the info texts).
inline constexpr const char* kCrLf = "\r\n";

// Failure numbers, as the failure's number in a report and in the error log.
namespace failure_number {
// The run-time environment's numbers that the program raises itself.
inline constexpr std::int32_t kInvalidArgument = 5;
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscript = 9;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kDiskFull = 61;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kPathFileAccess = 75;
inline constexpr std::int32_t kPathNotFound = 76;
inline constexpr std::int32_t kObjectNotSet = 91;      // also: a tab strip without a tab
inline constexpr std::int32_t kInvalidUseOfNull = 94;  // an empty (NULL) field used as text
inline constexpr std::int32_t kNoSuchProperty = 438;   // the control type lacks the property
inline constexpr std::int32_t kDatabase = 9999;        // the program's own database stop

// The database engine's numbers (the ones the HMI's engine gives the same faults).
namespace db {
inline constexpr std::int32_t kUpdateWithoutEdit = 3020;
inline constexpr std::int32_t kNoCurrentRecord = 3021;
inline constexpr std::int32_t kFileNotFound = 3024;
inline constexpr std::int32_t kReadOnly = 3027;
inline constexpr std::int32_t kSyntax = 3075;
inline constexpr std::int32_t kAlreadyExists = 3204;
inline constexpr std::int32_t kNoFields = 3264;
inline constexpr std::int32_t kOdbc = 3146;              // "ODBC--call failed."
inline constexpr std::int32_t kNoDriver = 3170;          // no installable driver for the file
inline constexpr std::int32_t kInvalidFieldType = 3259;  // a field type that cannot be created
inline constexpr std::int32_t kItemNotFound = 3265;
inline constexpr std::int32_t kNotADatabase = 3343;
inline constexpr std::int32_t kClosed = 3420;
}  // namespace db
}  // namespace failure_number

}  // namespace tq
