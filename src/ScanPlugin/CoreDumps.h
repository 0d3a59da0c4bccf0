#pragma once

/** A plug-in that crashes the scanner is an expected outcome, not a fault to keep a core file of. */
void disableCoreDumps();
