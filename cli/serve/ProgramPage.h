// The Program view of roxu serve and the Blockly it is built on: the files of page/ and of
// Blockly's npm package, built into the program.
#pragma once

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
