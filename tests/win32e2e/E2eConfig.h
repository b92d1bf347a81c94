// Where the end-to-end driver finds the program under test and its scratch folder: Linux
// paths, given by the build and reached under wine through drive Z:.
#pragma once

#ifndef ROXU_PANEL_EXE
#define ROXU_PANEL_EXE ""
#endif
#ifndef ROXU_E2E_WORK
#define ROXU_E2E_WORK "/tmp"
#endif
