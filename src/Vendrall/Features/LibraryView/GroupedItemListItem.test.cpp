#include "LibraryViewTestSupport.h"
