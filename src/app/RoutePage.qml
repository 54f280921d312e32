import QtQuick
import QtQuick.Controls

// Base of every screen the router opens.
Page {
    property string route
    property var params: ({})
    background: null
}
