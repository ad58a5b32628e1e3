#ifndef ZEM_COLORERROR_H
#define ZEM_COLORERROR_H

// The root-mean-square difference of R, G and B between the wanted and the
// chosen colours of a conversion, in 8-bit units. Every converter and writer
// returns one; a writer that converts nothing returns zeros.
struct ColorError {
    double errorR;
    double errorG;
    double errorB;
};

#endif
