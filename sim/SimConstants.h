// The simulated robot's own fixed texts and numbers: its wire vocabulary and its defaults.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Exit codes of roxu-sim.
constexpr int EXIT_ORDERLY = 0;
constexpr int EXIT_CANNOT_LISTEN = 1;
constexpr int EXIT_BAD_COMMAND_LINE = 2;
constexpr int EXIT_NO_PANEL = 3; // --panel's program could not be started

// The interpreter's port and the address it listens on unless told otherwise.
constexpr std::uint16_t DEFAULT_PORT = 21002;
constexpr const char* DEFAULT_ADDRESS = "127.0.0.1";

// A query is this prefix and a variable name; it is answered with an echo and a value.
constexpr const char* QUERY_PREFIX = "PRINT:%d:";
// The variable that tells which robot model this is.
constexpr const char* MODEL_VARIABLE = "RoxuType";
constexpr int DEFAULT_MODEL = 7;
// What every command other than a query is answered with.
constexpr const char* ACK_TEXT = "OK";

// Commands that change what the robot is doing.
constexpr const char* WALK_PREFIX = "PLAY:ACTION:WALK:";
constexpr const char* TURN_PREFIX = "PLAY:ACTION:TURN:";
constexpr const char* STOP_WALK = "PLAY:ACTION:STOP_WALK";
constexpr const char* STAND = "PLAY:ACTION:STAND";
constexpr const char* SIT = "PLAY:ACTION:SIT";
constexpr const char* LIE = "PLAY:ACTION:LIE";
constexpr const char* MOVE_HEAD_PREFIX = "PLAY:ACTION:MOVE.HEAD.FAST:";
constexpr const char* PLAY_ACTION_PREFIX = "PLAY ACTION ";

// How long each kind of movement keeps the robot busy.
constexpr std::int64_t ACTION_BUSY_MS = 2000;
constexpr std::int64_t POSTURE_BUSY_MS = 1500;
constexpr std::int64_t HEAD_BUSY_MS = 300;

// The variables the robot keeps, and how they behave over time.
constexpr const char* VAR_BATTERY = "Batt_Rest";
constexpr const char* VAR_WAIT = "Wait";
constexpr const char* VAR_PINK_BALL = "Pink_Ball";
constexpr const char* VAR_BONE = "ROXUNE";
constexpr const char* VAR_DISTANCE = "Distance";
constexpr const char* VAR_CLIFF = "Distance_Cliff";

constexpr int BATTERY_START_PERCENT = 87;
constexpr int BATTERY_FLOOR_PERCENT = 5;
constexpr std::int64_t BATTERY_DRAIN_MS_PER_PERCENT = 60000;
constexpr std::int64_t PINK_BALL_SLOT_MS = 4000;
constexpr int PINK_BALL_ONE_IN = 4; // seen in about one slot out of this many
constexpr std::int64_t BONE_SLOT_MS = 5000;
constexpr int BONE_ONE_IN = 5;
constexpr std::int64_t DISTANCE_SLOT_MS = 2000;
constexpr int DISTANCE_MIN_MM = 150;
constexpr int DISTANCE_SPAN_MM = 1350;
constexpr std::int64_t CLIFF_SLOT_MS = 1000;
constexpr int CLIFF_MIN_MM = 60;
constexpr int CLIFF_SPAN_MM = 40;
// Answer to a variable the robot does not know.
constexpr int UNKNOWN_VARIABLE_VALUE = 0;

// Bounds that keep memory fixed whatever a client sends or fails to read.
constexpr std::size_t MAX_COMMAND_BYTES = 4096;
constexpr std::size_t MAX_PENDING_OUTPUT = 256 * 1024;
constexpr std::size_t FLOOD_CHUNK_BYTES = 64 * 1024;
constexpr int LISTEN_BACKLOG = 8;

// Misbehaviour: the length of a stretched string, the filler of the stretch, a value text
// that no 64-bit integer holds, and the prefix of each unsolicited string of a flood.
constexpr std::size_t LONG_STRING_BYTES = 10000;
constexpr const char* LONG_STRING_FILLER = "0123456789";
constexpr const char* HUGE_VALUE_DIGITS = "99999999999999999999999";
constexpr const char* FLOOD_PREFIX = "NOISE:";
constexpr std::size_t FLOOD_STRING_BYTES = 64; // with its NUL

// Log lines that are not commands start with this, so that a reader tells them apart.
constexpr char NOTE_MARK = '#';

} // namespace sim
