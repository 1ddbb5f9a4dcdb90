// X keysyms to Windows virtual-key codes, for the keys of a standard PC keyboard.
#include "platform/gpkeyboardhook.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace {
struct KeyCode {
  unsigned long keysym;
  int vk;
};

constexpr KeyCode kKeys[] = {
    {XK_BackSpace, 8},  {XK_Tab, 9},         {XK_ISO_Left_Tab, 9}, {XK_Clear, 12},
    {XK_Return, 13},    {XK_Pause, 19},      {XK_Caps_Lock, 20},   {XK_Escape, 27},
    {XK_space, 32},     {XK_Prior, 33},      {XK_Next, 34},        {XK_End, 35},
    {XK_Home, 36},      {XK_Left, 37},       {XK_Up, 38},          {XK_Right, 39},
    {XK_Down, 40},      {XK_Select, 41},     {XK_Execute, 43},     {XK_Print, 44},
    {XK_Sys_Req, 44},   {XK_Insert, 45},     {XK_Delete, 46},      {XK_Help, 47},
    {XK_Break, 3},      {XK_Cancel, 3},      {XK_Num_Lock, 144},   {XK_Scroll_Lock, 145},
    {XK_Menu, 93},      {XK_Super_L, 91},    {XK_Super_R, 92},     {XK_Meta_L, 18},
    {XK_Meta_R, 18},    {XK_Shift_L, 16},    {XK_Shift_R, 16},     {XK_Control_L, 17},
    {XK_Control_R, 17}, {XK_Alt_L, 18},      {XK_Alt_R, 18},       {XK_ISO_Level3_Shift, 18},
    // Keypad, with NumLock on and off.
    {XK_KP_Multiply, 106}, {XK_KP_Add, 107},  {XK_KP_Separator, 108}, {XK_KP_Subtract, 109},
    {XK_KP_Decimal, 110},  {XK_KP_Divide, 111}, {XK_KP_Enter, 13},  {XK_KP_Space, 32},
    {XK_KP_Tab, 9},        {XK_KP_Insert, 45}, {XK_KP_Delete, 46},  {XK_KP_End, 35},
    {XK_KP_Down, 40},      {XK_KP_Next, 34},   {XK_KP_Left, 37},    {XK_KP_Begin, 12},
    {XK_KP_Right, 39},     {XK_KP_Home, 36},   {XK_KP_Up, 38},      {XK_KP_Prior, 33},
    // Punctuation of the US layout, unshifted, and the extra key of ISO keyboards.
    {XK_semicolon, 186},   {XK_equal, 187},    {XK_comma, 188},     {XK_minus, 189},
    {XK_period, 190},      {XK_slash, 191},    {XK_grave, 192},     {XK_bracketleft, 219},
    {XK_backslash, 220},   {XK_bracketright, 221}, {XK_apostrophe, 222}, {XK_less, 226},
    // Multimedia keys.
    {XF86XK_Back, 166},    {XF86XK_Forward, 167}, {XF86XK_Refresh, 168}, {XF86XK_Stop, 169},
    {XF86XK_Search, 170},  {XF86XK_Favorites, 171}, {XF86XK_HomePage, 172},
    {XF86XK_AudioMute, 173}, {XF86XK_AudioLowerVolume, 174}, {XF86XK_AudioRaiseVolume, 175},
    {XF86XK_AudioNext, 176}, {XF86XK_AudioPrev, 177}, {XF86XK_AudioStop, 178},
    {XF86XK_AudioPlay, 179}, {XF86XK_Mail, 180},    {XF86XK_AudioMedia, 181},
    {XF86XK_Launch0, 182},   {XF86XK_Launch1, 183}, {XF86XK_Sleep, 95},
};

constexpr unsigned long kExtended[] = {
    XK_Control_R, XK_Alt_R,   XK_ISO_Level3_Shift, XK_Meta_R, XK_Insert,   XK_Delete,
    XK_Home,      XK_End,     XK_Prior,            XK_Next,   XK_Left,     XK_Up,
    XK_Right,     XK_Down,    XK_Num_Lock,         XK_Print,  XK_Sys_Req,  XK_Break,
    XK_Cancel,    XK_KP_Divide, XK_KP_Enter,       XK_Super_L, XK_Super_R, XK_Menu,
};
}  // namespace

int VirtualKeyFromKeysym(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<int>(112 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<int>(96 + (keysym - XK_KP_0));
  for (const KeyCode& k : kKeys)
    if (k.keysym == keysym) return k.vk;
  return 0;
}

bool IsExtendedKeysym(unsigned long keysym) {
  if (keysym >= 0x1008FF00 && keysym <= 0x1008FFFF) return VirtualKeyFromKeysym(keysym) != 0;
  for (unsigned long k : kExtended)
    if (k == keysym) return true;
  return false;
}
