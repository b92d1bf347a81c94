// What the application object's read of a setting does first, as the backend's store needs.
#pragma once

namespace plat {
// Makes what a read of the section leaves behind on that store: on the registry the keys
// down to the section, so that they exist after any run; nothing where a store needs
// nothing. False when it could not.
bool PrepareProfileSection(const char* organisation, const char* application, const char* section);
} // namespace plat
