// The Program view of roxu serve and the Blockly it is built on: the files of page/ and of
// Blockly's npm package, built into the program, each also gzip-compressed (NAME_GZIP).
#pragma once

#include <string_view>

extern const char* const PROGRAM_HTML;
extern const char* const PROGRAM_SCRIPT;
extern const char* const PROGRAM_STYLE;
extern const char* const BLOCKLY_SCRIPT;
extern const char* const BLOCKLY_MESSAGES;
extern const char* const BLOCKLY_SPRITES;
extern const char* const BLOCKLY_DROPDOWN_ARROW;
extern const char* const BLOCKLY_DELETE_ICON;
extern const char* const BLOCKLY_FOLDOUT_ICON;
extern const char* const BLOCKLY_RESIZE_HANDLE;
extern const char* const BLOCKLY_KEYBOARD_NAVIGATION;

extern const std::string_view PROGRAM_HTML_GZIP;
extern const std::string_view PROGRAM_SCRIPT_GZIP;
extern const std::string_view PROGRAM_STYLE_GZIP;
extern const std::string_view BLOCKLY_SCRIPT_GZIP;
extern const std::string_view BLOCKLY_MESSAGES_GZIP;
extern const std::string_view BLOCKLY_SPRITES_GZIP;
extern const std::string_view BLOCKLY_DROPDOWN_ARROW_GZIP;
extern const std::string_view BLOCKLY_DELETE_ICON_GZIP;
extern const std::string_view BLOCKLY_FOLDOUT_ICON_GZIP;
extern const std::string_view BLOCKLY_RESIZE_HANDLE_GZIP;
extern const std::string_view BLOCKLY_KEYBOARD_NAVIGATION_GZIP;
