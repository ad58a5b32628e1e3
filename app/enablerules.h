#ifndef ZEMUI_ENABLERULES_H
#define ZEMUI_ENABLERULES_H

struct ConversionSettings;
struct Ui_Window;

// What the window knows besides the settings that decides which widgets
// have a meaning.
struct WindowFacts {
    bool pictureLoaded;
    bool capturing;
    bool clipboardHasImage;
};

// Enables the 70 widgets that the settings and the facts give a meaning and
// disables the rest of them; no other widget is touched. The refresh applies
// it after it has brought the record into line with the widgets.
void vApplyEnableRules(const Ui_Window &ui, const ConversionSettings &settings, const WindowFacts &facts);

#endif
