#include "tq/errors.hpp"
