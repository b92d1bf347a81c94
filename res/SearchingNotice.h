// The searching notice's one line, which is also how assistive technology names the notice.
#pragma once

constexpr const char* SEARCHING_NOTICE_TEXT = "Searching for ROXU...";
