#pragma once

#include "SerialLines.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// Hamlib's own list of radio models, as a table: maker, model, status and hamlib's number,
// sorted by maker and model; the chosen model's row in bold.
class HamlibModels : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HamlibModels)

public:
    enum Column { Maker, Model, Status, Number, ColumnCount };
    // How a model is reached, which decides what the connection settings are.
    enum class Port { None, Serial, Network, Other };

    struct Info {
        int number = 0;
        QString maker;
        QString name;
        QString status; // hamlib's word for how well the model works: Stable, Beta, ...
        Port port = Port::None;
        int slowest = 0; // serial speeds in baud the model takes (0 when it has none); hamlib
        int fastest = 0; // uses the fastest unless told otherwise
        bool hasCivAddress = false; // hamlib takes a CI-V address for it
        SerialLines::Handshake handshake = SerialLines::Handshake::None; // the model's own
    };

    // Loads every model of every hamlib backend.
    explicit HamlibModels(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The model at row.
    const Info& at(int row) const { return m_models.at(row); }
    // The row of hamlib model number, or -1.
    int rowOf(int number) const;
    // Marks the row of hamlib model number as the chosen one (none for 0).
    void setChosen(int number);

private:
    QList<Info> m_models;
    int m_chosen = 0;
};
