#include "user_create.h"



