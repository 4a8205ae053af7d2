#!/usr/bin/env python3
"""Lays out the host stand-ins of the devices that the sample board's
system.xml names, under a root folder: plain files for the sysfs GPIO and PWM
attributes (buttons and sold-out sensors read "1": released, not sold
out), a FIFO as the touch screen, an empty
/etc/mtab and the /usb mount point. The USB stick is not inserted: create the
folder <root>/dev/sda1.stick with the stick's files, then the file
<root>/dev/sda1 to plug it in (remove that file to pull it out).

Usage: mkboard.py ROOT"""
import os
import sys
import xml.etree.ElementTree as ET


def under(root, path):
    return os.path.join(root, path.lstrip('/'))


def write(root, path, text):
    full = under(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    system = ET.parse(under(root, '/var/system.xml')).getroot()
    for gpio in system.iterfind('gpiolist/gpio'):
        name = gpio.findtext('name', '')
        for child in ('export', 'unexport'):
            path = gpio.findtext(child)
            if path and not os.path.exists(under(root, path)):
                write(root, path, '')
        if gpio.findtext('direction'):
            write(root, gpio.findtext('direction'), 'in')
        if gpio.findtext('value'):
            write(root, gpio.findtext('value'), '1' if name.startswith(('Button', 'SO')) else '0')
    for pwm in system.iterfind('pwmlist/pwm'):
        if pwm.findtext('bright'):
            write(root, pwm.findtext('bright'), '0')
    for inp in system.iterfind('inputlist/input'):
        path = inp.findtext('value')
        if inp.findtext('name') == 'MainTouch' and path:
            full = under(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if not os.path.exists(full):
                os.mkfifo(full, 0o600)
    write(root, '/etc/mtab', '')
    os.makedirs(under(root, '/usb'), exist_ok=True)


if __name__ == '__main__':
    main()
