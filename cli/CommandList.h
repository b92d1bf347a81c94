// roxu's commands in the order roxu --help lists them, one line each. ROXU_COMMAND(Name)
// stands for std::unique_ptr<RoxuCommand> MakeRoxuName(), which the command's own file
// under cli/commands/ defines (a null pointer where this build goes without the command).
// Read by cli/CommandTable.cpp only.
ROXU_COMMAND(Status)
ROXU_COMMAND(Send)
ROXU_COMMAND(Play)
ROXU_COMMAND(Query)
ROXU_COMMAND(Raw)
ROXU_COMMAND(Run)
ROXU_COMMAND(Actions)
ROXU_COMMAND(Postures)
ROXU_COMMAND(Scan)
ROXU_COMMAND(Remember)
ROXU_COMMAND(Drive)
ROXU_COMMAND(Serve)
ROXU_COMMAND(Mqtt)
