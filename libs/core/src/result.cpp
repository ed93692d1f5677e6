#include "qz/core/result.h"
