#pragma once

// Sets the application font from "./fonts/msyh.ttf" when the program folder
// ships it, and lets every style that asks for "Microsoft YaHei" find the
// free CJK font of this platform. Call it once the application object
// exists and before any window is built. Nothing is copied into system
// folders.
void InstallAppFonts();
