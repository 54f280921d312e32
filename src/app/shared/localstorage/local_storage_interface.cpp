#include "local_storage_interface.h"
