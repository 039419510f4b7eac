// The exit statuses of dln7w as the manual page lists them, one row per way a run ends. The
// statuses that need a running job (link lost, interrupted, a failed verdict) and those of a
// plan or a terminal that assign refuses are shown where those jobs are tested; here the ones a
// command line alone decides, and a port that is not there.

#include <gtest/gtest.h>

#include "cli/CliRun.h"

namespace dln7w::test {
namespace {

class CliExitStatus : public CliTest {};

TEST_F(CliExitStatus, AsTheManualPageSays) {
    struct Case {
        std::vector<std::string> Args;
        int Status;
        const char* Error;  // on standard error; "" for none
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"send", "--help"}, 0, ""},
        {{"--version"}, 0, ""},
        {{}, 2, "не указана команда"},
        {{"frobnicate"}, 2, "неизвестная команда «frobnicate»"},
        {{"send"}, 2, "не указан порт"},
        {{"send", "COM241"}, 2, "не указано, что отправить"},
        {{"send", "COM241", "green"}, 2, "после green нужно число от 0 до 1023"},
        {{"send", "COM241", "green", "1024"}, 2, "а не «1024»"},
        {{"send", "COM241", "blink"}, 2, "неизвестная команда табло «blink»"},
        {{"send", "ttyS0", "off"}, 2, "порт задаётся как COM1…COM256"},
        {{"send", "COM241", "--address", "5", "--broadcast", "off"}, 2, "вместе не бывают"},
        {{"send", "COM241", "--address", "255", "off"}, 2, "адрес табло от 0 до 254"},
        {{"loadtest", "COM241"}, 2, "не указан адрес табло"},
        {{"loadtest", "COM241", "--address", "1", "--pause", "-3"}, 2, "--pause"},
        {{"check", "COM241", "--address", "1", "--auto", "0"}, 2, "--auto"},
        {{"check", "COM241", "--address", "1", "--firmware", "v1"}, 2, "версия вида 1.0"},
        {{"monitor", "COM241", "--bogus"}, 2, "неизвестный параметр --bogus"},
        {{"ports", "COM241"}, 2, "лишний аргумент «COM241»"},
        {{"assign", "COM241"}, 2, "не указан план объекта (--plan ФАЙЛ)"},
        {{"assign", "COM241", "--plan="}, 2, "у параметра --plan пустое значение"},
        {{"assign", "COM241", "--plan", "p.csv", "--address", "1"},
         2,
         "неизвестный параметр --address"},
        {{"assign", "COM241", "--plan", "p.csv", "--factory-address", "256"},
         2,
         "или 255 — все табло"},
        {{"assign", "COM241", "--plan", "p.csv", "--yes=1"}, 2, "не бывает значения"},
        {{"assign", "COM241", "--plan", "p.csv", "--sheet", "s", "--new-sheet"},
         2,
         "--sheet и --new-sheet вместе не бывают"},
        {{"check", "COM241", "--address", "1", "--auto", "1", "--new-sheet", "--sheet", "s"},
         2,
         "вместе не бывают"},
        // Nothing behind COM242 (no panel there), and COM999 is outside the table.
        {{"send", "COM242", "off"}, 3, ""},
        {{"monitor", "COM999"}, 3, ""},
        {{"loadtest", "COM242", "--address", "1"}, 3, ""},
        {{"check", "COM242", "--address", "1", "--auto", "1"}, 3, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.Args) line += a + " ";
        SCOPED_TRACE(line);
        const CliResult r = Run(c.Args);
        EXPECT_EQ(r.Status, c.Status) << r.Errors;
        EXPECT_NE(r.Errors.find(c.Error), std::string::npos) << r.Errors;
        if (c.Status == 2) {
            EXPECT_TRUE(r.Out.empty());
            EXPECT_NE(r.Errors.find("Подробнее: dln7w"), std::string::npos) << r.Errors;
        }
        if (c.Status == 3) {
            EXPECT_EQ(Containing(r.Out, "Ошибка подключения к COM").size(), 1u);
        }
    }
}

TEST_F(CliExitStatus, HelpNamesEveryStatus) {
    const CliResult r = Run({"--help"});
    std::string help;
    for (const auto& line : r.Out) help += line + "\n";
    for (const char* status : {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  130 "})
        EXPECT_NE(help.find(status), std::string::npos) << status;
}

}  // namespace
}  // namespace dln7w::test
