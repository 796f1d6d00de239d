#include "tests/support/scripted_services.h"
