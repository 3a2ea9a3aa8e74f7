#include "model/app_version.h"
