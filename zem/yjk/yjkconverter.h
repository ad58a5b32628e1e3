#ifndef ZEM_YJKCONVERTER_H
#define ZEM_YJKCONVERTER_H

#include "image.h"
#include "yjkerrors.h"

#include <cstdint>
#include <memory>

struct YJKCache;

// vConvertRGBToYJK for many groups with one set of arguments, giving the same
// bytes and colours, fast: the errors come from the tables of yjkerrors.h,
// and what was measured for a pixel is kept (yjkcache.h) for as long as the
// pixel's colour stays, so converting a group again with one pixel changed
// costs little more than measuring that pixel.
//
// Threads: a converter is one thread's own. Its error tables are only read,
// so converters on several threads (converting different rows) may share
// one YJKErrorTables, taken once for the conversion with oGetYJKErrorTables.
class YJKConverter {
public:
    // Taking the error tables of deltaMethod with oGetYJKErrorTables when
    // method searches.
    YJKConverter(uint32_t method, uint8_t screen10, double exponent, uint32_t deltaMethod, double brightnessWeight);
    // Reading the tables given, which it holds for its life. Null tables, or
    // tables of another DeltaMethod, are not read: every error is then
    // measured as vConvertRGBToYJK measures it.
    YJKConverter(std::shared_ptr<const YJKErrorTables> tables, uint32_t method, uint8_t screen10, double exponent,
                 uint32_t deltaMethod, double brightnessWeight);
    ~YJKConverter();
    YJKConverter(const YJKConverter &) = delete;
    YJKConverter &operator=(const YJKConverter &) = delete;

    // Takes other arguments; what was kept for the old ones is dropped. For
    // another DeltaMethod the converter takes its tables anew.
    void vSetArguments(uint32_t method, uint8_t screen10, double exponent, uint32_t deltaMethod,
                       double brightnessWeight);
    // settled: how many of the pixels, from the left, keep their colours in
    // the conversions to come (the others are to be converted again with
    // other colours). It changes nothing but the speed. deltas, when given:
    // each pixel's error from its colour shown at the exponent 1.0 (the bits
    // of dColorDelta of the two, which gives the same bits either way
    // round), where the search measured it; NaN where it did not.
    void vConvert(const Color *pixels, uint8_t *bytes, Color *rendered, int32_t settled = 4,
                  double *deltas = nullptr);

private:
    void vMakeCache();
    bool bIsFast() const;

    uint32_t method_;
    uint8_t screen10_;
    double exponent_;
    uint32_t deltaMethod_;
    double brightnessWeight_;
    std::shared_ptr<const YJKErrorTables> tables_;
    // Made for the searching methods; null when there was no memory for it:
    // every conversion is then computed plainly, with the same result.
    std::unique_ptr<YJKCache> cache_;
};

#endif
