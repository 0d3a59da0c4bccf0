#pragma once

// The listener base is declared beside the property it observes.
#include <model/ModelProperty.h>
