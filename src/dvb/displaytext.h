#ifndef QUARNEL_DISPLAYTEXT_H
#define QUARNEL_DISPLAYTEXT_H

#include <ctime>
#include <string>

// Texts of the cache as people read them, the same in every view.

// `t` in the process's local time by strftime's `format`; "?" for a time
// before 1970 or one that cannot be broken down.
std::string localTime(time_t t, const char* format);
// A duration as "h:mm"; "?" when negative.
std::string durationText(int seconds);
// A text's bytes with control characters and bytes that are not UTF-8 shown
// as \xNN, and C1 control characters as \u00NN, so that nothing stored can
// steer a terminal.
std::string visibleText(const std::string& text);

#endif
