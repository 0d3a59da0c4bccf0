#include "Application.h"

START_JUCE_APPLICATION (ostrel::Vendrall::Application)
