// The program's one application object, made before any start-up code runs.
#include "app/RobotApp.h"

CRobotApp theApp;
