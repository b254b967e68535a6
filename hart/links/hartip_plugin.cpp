// The HART-IP link's plugin: hart-tool loads it (and QtNetwork with it) the first time a
// HART-IP address is opened.
#include "hart/links/hartip_link.h"
#include "hart/links/hartip_port.h"

#include <QObject>

namespace hart {

// Makes HartIpLinks for the program that loaded the plugin.
class HartIpPlugin final : public QObject, public HartIpPortFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HART_HARTIP_FACTORY_IID)
    Q_INTERFACES(hart::HartIpPortFactory)
public:
    std::unique_ptr<HartIpPort> Create() override { return std::make_unique<HartIpLink>(); }
};

} // namespace hart

#include "hartip_plugin.moc"
