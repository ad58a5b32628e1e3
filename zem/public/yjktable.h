#ifndef ZEM_YJKTABLE_H
#define ZEM_YJKTABLE_H

// Fills the process-wide YJK-to-RGB table. The window calls it at start-up;
// the table also fills itself on first use, once, so the engine works
// without the window.
void vInitYJKToRGBTable();

#endif
