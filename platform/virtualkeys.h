// Windows virtual-key codes: the numbers the key handlers compare with, and what the keyboard
// hook reports for each key. Letters and digits are their upper-case ASCII codes ('A', '0').
#pragma once

#include <cstdint>

constexpr uint16_t VK_CANCEL = 3;
constexpr uint16_t VK_BACK = 8;
constexpr uint16_t VK_TAB = 9;
constexpr uint16_t VK_CLEAR = 12;
constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_SHIFT = 16;
constexpr uint16_t VK_CONTROL = 17;
constexpr uint16_t VK_MENU = 18;  // Alt
constexpr uint16_t VK_PAUSE = 19;
constexpr uint16_t VK_CAPITAL = 20;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;
constexpr uint16_t VK_PRIOR = 33;
constexpr uint16_t VK_NEXT = 34;
constexpr uint16_t VK_END = 35;
constexpr uint16_t VK_HOME = 36;
constexpr uint16_t VK_LEFT = 37;
constexpr uint16_t VK_UP = 38;
constexpr uint16_t VK_RIGHT = 39;
constexpr uint16_t VK_DOWN = 40;
constexpr uint16_t VK_SELECT = 41;
constexpr uint16_t VK_EXECUTE = 43;
constexpr uint16_t VK_SNAPSHOT = 44;
constexpr uint16_t VK_INSERT = 45;
constexpr uint16_t VK_DELETE = 46;
constexpr uint16_t VK_HELP = 47;
constexpr uint16_t VK_LWIN = 91;
constexpr uint16_t VK_RWIN = 92;
constexpr uint16_t VK_APPS = 93;
constexpr uint16_t VK_SLEEP = 95;
constexpr uint16_t VK_NUMPAD0 = 96;  // to VK_NUMPAD9 = 105
constexpr uint16_t VK_MULTIPLY = 106;
constexpr uint16_t VK_ADD = 107;
constexpr uint16_t VK_SEPARATOR = 108;
constexpr uint16_t VK_SUBTRACT = 109;
constexpr uint16_t VK_DECIMAL = 110;
constexpr uint16_t VK_DIVIDE = 111;
constexpr uint16_t VK_F1 = 112;  // to VK_F24 = 135
constexpr uint16_t VK_F7 = 118;
constexpr uint16_t VK_F8 = 119;
constexpr uint16_t VK_F12 = 123;
constexpr uint16_t VK_NUMLOCK = 144;
constexpr uint16_t VK_SCROLL = 145;
constexpr uint16_t VK_BROWSER_BACK = 166;
constexpr uint16_t VK_BROWSER_FORWARD = 167;
constexpr uint16_t VK_BROWSER_REFRESH = 168;
constexpr uint16_t VK_BROWSER_STOP = 169;
constexpr uint16_t VK_BROWSER_SEARCH = 170;
constexpr uint16_t VK_BROWSER_FAVORITES = 171;
constexpr uint16_t VK_BROWSER_HOME = 172;
constexpr uint16_t VK_VOLUME_MUTE = 173;
constexpr uint16_t VK_VOLUME_DOWN = 174;
constexpr uint16_t VK_VOLUME_UP = 175;
constexpr uint16_t VK_MEDIA_NEXT_TRACK = 176;
constexpr uint16_t VK_MEDIA_PREV_TRACK = 177;
constexpr uint16_t VK_MEDIA_STOP = 178;
constexpr uint16_t VK_MEDIA_PLAY_PAUSE = 179;
constexpr uint16_t VK_LAUNCH_MAIL = 180;
constexpr uint16_t VK_LAUNCH_MEDIA_SELECT = 181;
constexpr uint16_t VK_LAUNCH_APP1 = 182;
constexpr uint16_t VK_LAUNCH_APP2 = 183;
// The punctuation keys, by their place on a US keyboard.
constexpr uint16_t VK_OEM_1 = 186;       // ;
constexpr uint16_t VK_OEM_PLUS = 187;    // =
constexpr uint16_t VK_OEM_COMMA = 188;   // ,
constexpr uint16_t VK_OEM_MINUS = 189;   // -
constexpr uint16_t VK_OEM_PERIOD = 190;  // .
constexpr uint16_t VK_OEM_2 = 191;       // /
constexpr uint16_t VK_OEM_3 = 192;       // `
constexpr uint16_t VK_OEM_4 = 219;       // [
constexpr uint16_t VK_OEM_5 = 220;       // backslash
constexpr uint16_t VK_OEM_6 = 221;       // ]
constexpr uint16_t VK_OEM_7 = 222;       // '
constexpr uint16_t VK_OEM_102 = 226;     // the extra key of ISO keyboards
