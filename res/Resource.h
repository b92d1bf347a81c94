// Resource numbers shared by the templates, the string table and the program's code.
#pragma once

// Dialog templates.
constexpr unsigned IDD_ADDRESS_DIALOG = 130;
constexpr unsigned IDD_SEARCHING_DIALOG = 131;

// Controls of the address dialog: Connect and the four bytes of the address, first byte
// leftmost.
constexpr int IDC_CONNECT = 1032;
constexpr int IDC_ADDRESS_BYTE1 = 1014;
constexpr int IDC_ADDRESS_BYTE2 = 1015;
constexpr int IDC_ADDRESS_BYTE3 = 1016;
constexpr int IDC_ADDRESS_BYTE4 = 1017;

// Message strings.
constexpr unsigned IDS_CONNECT_FAILED = 8;
constexpr unsigned IDS_SEND_FAILED = 9;
