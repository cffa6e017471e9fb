/*
 * Copies the models hamlib has registered into a list, sorts it once in the constructor and serves
 * it as a read-only table. Hamlib hands each model's capabilities to addModel, which reduces them
 * to an Info. Rows therefore keep their places for the object's life; only the chosen number
 * changes, and with it the font of the rows concerned.
 */
#include "HamlibModels.h"

#include <QFont>
#include <algorithm>
#include <cstring>
#include <hamlib/rig.h>
#include <mutex>

namespace
{
HamlibModels::Port portOf(rig_port_t type)
{
    switch (type) {
    case RIG_PORT_NONE:
        return HamlibModels::Port::None;
    case RIG_PORT_SERIAL:
        return HamlibModels::Port::Serial;
    case RIG_PORT_NETWORK:
    case RIG_PORT_UDP_NETWORK:
        return HamlibModels::Port::Network;
    default:
        return HamlibModels::Port::Other;
    }
}

SerialLines::Handshake handshakeOf(const rig_caps* caps)
{
    switch (caps->serial_handshake) {
    case RIG_HANDSHAKE_XONXOFF:
        return SerialLines::Handshake::XonXoff;
    case RIG_HANDSHAKE_HARDWARE:
        return SerialLines::Handshake::Hardware;
    default:
        return SerialLines::Handshake::None;
    }
}

// Walks the backend's own parameters, an array ended by an entry without a name; a model without
// such an array gives false.
bool takesCivAddress(const rig_caps* caps)
{
    for (const confparams* param = caps->cfgparams; param && param->name; ++param) {
        if (std::strcmp(param->name, "civaddr") == 0)
            return true;
    }
    return false;
}

int addModel(const rig_caps* caps, rig_ptr_t data)
{
    auto* models = static_cast<QList<HamlibModels::Info>*>(data);
    // Speeds are kept for serial models only. Elsewhere both are 0, which RadioPage::fillSpeeds
    // takes as no limit.
    const bool serial = caps->port_type == RIG_PORT_SERIAL;
    models->append({int(caps->rig_model), QString::fromLatin1(caps->mfg_name),
                    QString::fromLatin1(caps->model_name),
                    QString::fromLatin1(rig_strstatus(caps->status)), portOf(caps->port_type),
                    serial ? caps->serial_rate_min : 0, serial ? caps->serial_rate_max : 0,
                    takesCivAddress(caps), handshakeOf(caps)});
    return 1; // go on
}
} // namespace

HamlibModels::HamlibModels(QObject* parent) : QAbstractTableModel(parent)
{
    // Hamlib registers the models of every backend anew at each load, and keeps them to the end.
    static std::once_flag loaded;
    // rig_list_foreach lists only registered models, so loading comes first, and once per process
    // however many tables are built.
    std::call_once(loaded, [] {
        rig_set_debug(RIG_DEBUG_NONE);
        rig_load_all_backends();
    });
    rig_list_foreach(addModel, &m_models);
    // Case is ignored, so one maker spelled in two ways stays together; the name decides within a
    // maker.
    std::sort(m_models.begin(), m_models.end(), [](const Info& a, const Info& b) {
        const int maker = a.maker.compare(b.maker, Qt::CaseInsensitive);
        return maker != 0 ? maker < 0 : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
}

int HamlibModels::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_models.size());
}

int HamlibModels::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HamlibModels::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Info& info = m_models.at(index.row());
    if (role == Qt::FontRole && info.number == m_chosen) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case Maker:
        return info.maker;
    case Model:
        return info.name;
    case Status:
        return info.status;
    default:
        // An int, not text: RadioPage::chooseRow reads the model number back from this column.
        return info.number;
    }
}

QVariant HamlibModels::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char* const titles[ColumnCount] = {"Maker", "Model", "Status", "Number"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section])
                                                 : QVariant();
}

void HamlibModels::setChosen(int number)
{
    // The old row is looked up before m_chosen changes, as it must lose its bold type. A number
    // that is not listed gives -1 and is skipped.
    const int before = rowOf(m_chosen);
    m_chosen = number;
    for (int row : {before, rowOf(number)}) {
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::FontRole});
    }
}

int HamlibModels::rowOf(int number) const
{
    const auto found = std::find_if(m_models.begin(), m_models.end(),
                                    [number](const Info& info) { return info.number == number; });
    return found == m_models.end() ? -1 : int(found - m_models.begin());
}
