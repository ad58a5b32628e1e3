#ifndef ZEM_SCREEN_SETTINGS_H
#define ZEM_SCREEN_SETTINGS_H

#include "settings.h"

// The defaults for a conversion to an MSX screen file with the fixed MSX2
// palette (so that nothing depends on palette building) and the quick YJK
// method.
inline ConversionSettings msxScreenSettings(uint32_t screen)
{
    ConversionSettings s;
    s.vSetDefaults();
    s.ConversionType = ConversionType::TAV;
    s.ScreenMode = screen;
    s.PaletteType = PaletteType::MSX2;
    s.RGB2YJKMethod = RGB2YJKMethod::Standard;
    return s;
}

#endif
