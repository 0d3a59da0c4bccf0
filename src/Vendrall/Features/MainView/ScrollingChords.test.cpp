#include "ScrollingChords.h"
