#include "Feature.h"
