#ifndef ZEMUI_STARTUP_H
#define ZEMUI_STARTUP_H

// What the program sets up on its application object before the window is
// made: the C numeric locale, the style, the names of the settings store and
// the embedded application font. Call it once, after the QApplication exists
// (Qt sets the locale from the environment when it starts) and before the
// Window (whose settings store takes the names when it is made).
void vPrepareApplication();

// The size of the embedded application font.
inline constexpr double kApplicationFontPointSize = 10.5;

#endif
