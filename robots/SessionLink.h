// What a session needs of the robots' links: a command, a question, the links opened again.
// One robot or several behind it; the session sees nothing of how many there are.
#pragma once

class SessionLink {
public:
    virtual ~SessionLink() = default;
    // A command as the panel sends it, its pause and drain included. False when it did not
    // get out or the robot has closed or reset the connection.
    virtual bool Send(const char* text) = 0;
    // A robot variable's value, or the link's value for no answer. gone is set when the
    // question found the connection ended (closed or reset), not merely unanswered.
    virtual int Query(const char* variable, bool& gone) = 0;
    // Closes the link and opens it again, model check included; true once the robot is back.
    virtual bool Reopen() = 0;
    virtual void Close() = 0;
};
