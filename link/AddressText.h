// The remembered address as text: read leniently, written as four plain decimal numbers.
#pragma once

#include "link/IpAddress4.h"

#include <string>

// Where the remembered address is kept: the organisation, then the program's name, then these.
constexpr const char* SETTINGS_REGISTRY_KEY = "Halvorn Example";
// The panel's program name, under which roxu and the module for Python find its settings too.
constexpr const char* PANEL_APPLICATION_NAME = "roxu-panel";
constexpr const char* SETTINGS_SECTION = "Settings";
constexpr const char* SETTINGS_ADDRESS_ENTRY = "IPADDR";
constexpr const char* SETTINGS_NO_ADDRESS = "";

// Offered when nothing usable is remembered.
constexpr IpAddress4 DEFAULT_ADDRESS = {{10, 0, 1, 100}};

// "%d.%d.%d.%d" read as formatted input does: blanks and a sign before each number, no blank
// before a dot, anything after the fourth number ignored, each number cut to its low eight
// bits. False, and address untouched, unless all four numbers convert.
bool ParseAddress(const char* text, IpAddress4& address);

// Exactly four decimal numbers from 0 to 255 joined by dots, without signs, blanks, leading
// zeros or anything after them: how an address typed on a command line is read, where a typing
// slip must not reach some other robot. False, and address untouched, for anything else.
bool ParseExactAddress(const std::string& text, IpAddress4& address);

// The four bytes as "a.b.c.d", each 0 to 255 without leading zeros: how every part of the
// program shows, stores and sends an address as text.
std::string AddressText(const IpAddress4& address);
