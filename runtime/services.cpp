#include "runtime/services.h"
