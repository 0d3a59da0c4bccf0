#pragma once

template <class T> class Vector;

namespace ostrel
{

/** Overwrites every element of a vector with a window of the vector's length. */
using WindowFunction = void (*) (Vector<float>&);

/** (1 - cos(2π (i + 1) / (L + 1))) / 2: a Hann window without zero end points. */
void hannWindow (Vector<float>& window);
/** 1 everywhere. */
void rectangularWindow (Vector<float>& window);
/** 0.54 - 0.46 cos(2π i / (L - 1)). */
void hammingWindow (Vector<float>& window);
/** 0.42 - 0.5 cos(2π i / (L - 1)) + 0.08 cos(4π i / (L - 1)). */
void blackmanWindow (Vector<float>& window);
/** Rises linearly from 0 to 1 at the middle and falls back symmetrically. */
void triangularWindow (Vector<float>& window);
/** The triangular window squared. */
void squaredTriangularWindow (Vector<float>& window);

} // namespace ostrel
