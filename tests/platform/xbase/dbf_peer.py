"""Reads and writes xBase tables with Debian's python3-dbf and python3-dbfread,
so the engine's tests can check that other programs see the same values.

  dbf_peer.py dbf PATH       print every record as python3-dbf reads it
  dbf_peer.py dbfread PATH   the same through python3-dbfread
  dbf_peer.py write PATH     write the fixed sample table with python3-dbf
  dbf_peer.py write-fp PATH  a small FoxPro 2 table (memo block numbers as text)
  dbf_peer.py serve          the same commands read from standard input, one
                             "COMMAND<TAB>PATH" a line; each answer is its
                             length in bytes, a newline and what the command
                             printed, errors included (one interpreter and
                             one import of the readers for many requests)

Records are printed one per line, fields joined by '|', in GBK: NULL for
null, numbers with 4 decimals, dates CCYYMMDD, date-times CCYYMMDDhh:mm:ss,
logicals T/F, texts right-trimmed, binary memos as hex. Deleted records are
prefixed with '*'.
"""
import datetime
import decimal
import sys


def fmt(v):
    if v is None:
        return 'NULL'
    if isinstance(v, bool):
        return 'T' if v else 'F'
    if isinstance(v, (int, float, decimal.Decimal)):
        return '%.4f' % float(v)
    if isinstance(v, datetime.datetime):
        return v.strftime('%Y%m%d%H:%M:%S')
    if isinstance(v, datetime.date):
        return v.strftime('%Y%m%d')
    if isinstance(v, (bytes, bytearray)):
        return 'hex:' + bytes(v).hex()
    return str(v).rstrip()


def emit(deleted, values):
    line = ('*' if deleted else '') + '|'.join(fmt(v) for v in values)
    sys.stdout.buffer.write(line.encode('gbk') + b'\n')


def read_dbf(path):
    import dbf
    t = dbf.Table(path, codepage='cp936')
    t.open(dbf.READ_ONLY)
    for r in t:
        values = []
        for name in t.field_names:
            v = r[name]
            if v is dbf.Null or isinstance(v, dbf.NullType):
                v = None
            elif hasattr(dbf, 'Date') and isinstance(v, dbf.DateTime):
                v = v._datetime if v else None
            elif isinstance(v, dbf.Date):
                v = v._date if v else None
            elif isinstance(v, dbf.Logical):
                v = None if v is dbf.Unknown else bool(v)
            values.append(v)
        emit(dbf.is_deleted(r), values)
    t.close()


def read_dbfread(path):
    import dbfread
    t = dbfread.DBF(path, encoding='gbk', load=False, char_decode_errors='strict')
    def visible(r):
        return [v for k, v in r.items() if k.upper() != '_NULLFLAGS']
    for r in t.records:
        emit(False, visible(r))
    for r in t.deleted:
        emit(True, visible(r))


def write_sample(path):
    import dbf
    t = dbf.Table(path, 'name C(10) NULL; amt N(10,2) NULL; cnt I NULL; dbl B NULL; '
                  'day D NULL; ts T NULL; flag L NULL; note M NULL; cur Y NULL',
                  dbf_type='vfp', codepage='cp936')
    t.open(dbf.READ_WRITE)
    t.append(('abc', 12.5, 7, 3.25, datetime.date(2024, 2, 29),
              datetime.datetime(2023, 5, 6, 7, 8, 9), True, '备注 text', 12.3456))
    t.append((None, None, None, None, None, None, None, None, None))
    t.append(('中文', -3.75, -2, -0.5, datetime.date(1999, 12, 31),
              datetime.datetime(2000, 1, 1, 0, 0, 0), False, '', -1.5))
    dbf.delete(t[2])
    t.close()


def write_foxpro2(path):
    import dbf
    t = dbf.Table(path, 'name C(10); amt N(8,2); note M', dbf_type='fp', codepage='cp936')
    t.open(dbf.READ_WRITE)
    t.append(('abc', 1.5, 'memo here'))
    t.append(('def', -2.25, ''))
    t.close()


COMMANDS = {'dbf': read_dbf, 'dbfread': read_dbfread, 'write': write_sample,
            'write-fp': write_foxpro2}


def serve():
    import io
    import traceback
    requests = sys.stdin.buffer
    answers = sys.stdout.buffer
    while True:
        line = requests.readline()
        if not line:
            return
        command, _, path = line.decode('utf-8').rstrip('\n').partition('\t')
        out = io.BytesIO()
        # What a command prints, on either stream, is its answer, in order.
        text = io.TextIOWrapper(out, encoding='utf-8', write_through=True)
        saved = sys.stdout, sys.stderr
        sys.stdout = sys.stderr = text
        try:
            COMMANDS[command](path)
        except BaseException:  # the one-shot run would print it and end
            traceback.print_exc()
        finally:
            sys.stdout, sys.stderr = saved
            text.flush()
        answer = out.getvalue()
        answers.write(b'%d\n' % len(answer) + answer)
        answers.flush()


if __name__ == '__main__':
    if sys.argv[1] == 'serve':
        serve()
    else:
        COMMANDS[sys.argv[1]](sys.argv[2])
