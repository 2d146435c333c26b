#include "tests/powercut/CutMail.h"

#include <random>

namespace {

constexpr std::size_t kKilobyte = 1024;

// Most mail is small; a large message now and then makes a RETR of many pieces and a delivery
// that takes a while.
std::size_t pickSize(std::mt19937_64& random) {
    const int roll = static_cast<int>(random() % 10);
    if (roll < 7) return kKilobyte + random() % (15 * kKilobyte);
    if (roll < 9) return 16 * kKilobyte + random() % (240 * kKilobyte);
    return 1024 * kKilobyte + random() % (4 * 1024 * kKilobyte);
}

std::string bodyLine(std::mt19937_64& random) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_=+()<>";
    std::string line;
    // One line in eight begins with a dot, which both protocols stuff and unstuff.
    if (random() % 8 == 0) line.push_back('.');
    const std::size_t length = random() % 77;
    while (line.size() < length) line.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    return line + "\r\n";
}

}  // namespace

std::vector<std::string> makeCutMail(std::uint64_t seed, const std::string& tag, int count) {
    std::mt19937_64 random(seed);
    std::vector<std::string> messages;
    for (int i = 1; i <= count; ++i) {
        const std::size_t size = pickSize(random);
        const std::string number = std::to_string(i);
        std::string text =
            "From: Sender <sender@example.org>\r\n"
            "To: office@example.com\r\n"
            "Subject: power cut " +
            tag + " message " + number +
            "\r\n"
            "Date: Sun, 13 Dec 2026 09:00:00 +0000\r\n"
            "Message-ID: <" +
            number + "." + tag + "@powercut.example>\r\n\r\n";
        while (text.size() < size) text += bodyLine(random);
        messages.push_back(std::move(text));
    }
    return messages;
}
