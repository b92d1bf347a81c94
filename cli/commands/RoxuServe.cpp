// roxu serve: the robot from a phone or any browser on the network, on one link.
#include "cli/RoxuCommand.h"
#include "cli/serve/ServeCommand.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

// Parses the options of the serve command and hands the work to RunServe. Define binds each option
// to a field, Check turns the text of --single-driver into a flag and tests the listening address,
// and Run wraps the run's printing and interrupt calls as callbacks for the server. Check has to
// come before Run, since only Check fills in the single-driver flag.
class RoxuServe final : public RoxuCommand {
public:
    RoxuServe()
        : RoxuCommand("serve", "a page for phones and browsers that drives the robot, with its "
                               "status kept up to date") {}

    std::vector<std::string> Examples() const override {
        return {"roxu serve", "roxu serve --listen 0.0.0.0:8080"};
    }

    std::string Footer() const override {
        return "Prints the page's address with its access key, one line a listening address, "
               "and a QR code\nof it when it is reached beyond this computer. Ctrl-C stops a "
               "walking robot and ends.\nThe key comes after # and never reaches the server in "
               "a URL; keep it to those who may drive.";
    }

    void Define(CLI::App& c) override {
        c.add_option("--listen", m_options.listen,
                     "where the page is served (default " + std::string(SERVE_DEFAULT_LISTEN) +
                         "; 0.0.0.0:PORT for every interface)")
            ->type_name("A.B.C.D:PORT");
        c.add_flag("--open", m_options.open, "open the page in the desktop's browser");
        c.add_flag("--quiet", m_options.quiet, "no line for each command sent");
        c.add_option("--single-driver", m_singleDriver,
                     "on (the default): the first page to send an order drives and the others "
                     "watch until they ask and are let drive; off: every page drives")
            ->type_name("on|off")
            ->check(CLI::IsMember({"on", "off"}).description(""));
    }

    int Check(CommandRun& r) override {
        // The option accepts only on and off, so one comparison covers both: on gives true, off
        // gives false. Without the option the field keeps its initial on, which also gives true.
        m_options.singleDriver = m_singleDriver == "on";
        std::string error;
        if (!CheckListenAddress(m_options.listen, error))
            return r.Usage(error);
        return ROXU_EXIT_DONE;
    }

    int Run(CommandRun& r) override {
        ServeSurroundings around;
        // These callbacks hold r by reference, so they must not be called once Run has returned.
        around.print = [&r](const std::string& line) { return r.Print(line); };
        around.catchInterrupt = [&r] { r.CatchInterrupt(); };
        around.interrupted = [&r] { return r.Interrupted(); };
        // Error text gathers here during the whole run and is reported once, after RunServe
        // returns; the exit code is passed on either way.
        std::ostringstream err;
        const int code = RunServe(*r.troupe, m_options, around, err);
        if (!err.str().empty())
            r.Error(err.str());
        return code;
    }

private:
    ServeOptions m_options;
    std::string m_singleDriver = "on";
};

} // namespace

std::unique_ptr<RoxuCommand> MakeRoxuServe() {
    return std::make_unique<RoxuServe>();
}
