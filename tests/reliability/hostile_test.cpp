// Hostile situations for the real program file; filled in below.
#include <gtest/gtest.h>
