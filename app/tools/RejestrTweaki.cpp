#include "app/tools/RejestrTweaki.h"
