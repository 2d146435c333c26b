// The programs the flow benchmark runs on one mailbox, each in the child process Measure made:
// the gateway (one download session and one upload pass), fetchmail (to the same SMTP server),
// and mpop (download only, into a Maildir). Each returns the child's exit status.
#pragma once

#include <cstdint>
#include <string>

// The gateway on a fresh work folder. Deletes on the server unless `keep`; with smtpPort 0 it only
// downloads. The upload pass follows the download, or with `uploadWhileDownloading` passes run
// one after the other while the download runs, as the gateway's upload timer runs them (then a
// last one). The seconds its download took are written to `work`/download-seconds.
int RunGateway(const std::string& work, uint16_t popPort, const std::string& user,
               uint16_t smtpPort, bool keep = false, bool uploadWhileDownloading = false);

// fetchmail as its users set it up for this job (deleting, so no uidl), delivering by SMTP. With
// `preload` set (a shared object), it runs with that object preloaded.
int RunFetchmail(const std::string& home, uint16_t popPort, const std::string& user,
                 uint16_t smtpPort, const std::string& preload = {});

// mpop downloading the mailbox into the Maildir `home`/Maildir, deleting on the server,
// pipelining when the server offers it.
int RunMpop(const std::string& home, uint16_t popPort, const std::string& user);

// The seconds RunGateway's download took in `work`, or 0.
double GatewayDownloadSeconds(const std::string& work);
