// The page of roxu serve, its script and its style: the files of page/, built into the program.
#pragma once

extern const char* const PAGE_HTML;
extern const char* const PAGE_SCRIPT;
extern const char* const PAGE_STYLE;
