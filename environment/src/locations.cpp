#include "tq/environment.hpp"
