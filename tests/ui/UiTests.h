// The groups of dialog tests; each returns the number of failed tests.
#pragma once

int RunAddressDlgTests(int argc, char** argv);
int RunSearchingDlgTests(int argc, char** argv);
int RunPanelLayerTests(int argc, char** argv);
int RunListKeysTests(int argc, char** argv);
