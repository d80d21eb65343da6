#include "auth_method.h"
