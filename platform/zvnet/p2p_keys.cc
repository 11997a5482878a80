// The registration keys of the P2P exchange. The device holds its own private key and the
// service's public key; the service (and its loopback stand-in) the other halves. Each side seals
// with the other's public key, so a registration can be read only by the service.
#include "platform/zvnet/p2p_crypt.h"

namespace p2p_keys {

const char kDevicePrivate[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQCgiBC9D3ZBWDpM\n"
    "EmJqOhh8RoWKrz0weaKu1rB7ZnsAW+veldrI96Hg7UX5nFrQVIP9qbW4Jx/DcdkQ\n"
    "1K2HL4bm5JluJVnxPTrlka9Rycx+BNT2ITuFkp5NoUURCwe4EqZcQji28wY5KqyI\n"
    "mLtXY695b2zmqsOiRnHm63NNozq6UNApmlx6mFAioaULdOiWY0bDczibf/E1VmHI\n"
    "SRYryMZE45pbIVYf3VSCRMySQxN1OS5CyW9aerU7jmnSLDDAy7qK3BrA02a+WxhP\n"
    "F0AXhp01L2goTtOU9idE3xwDCfsivB/q9Jom1mapnIH6/rYXSuKmBVJxwvSklxh0\n"
    "fhScZeAvAgMBAAECggEANOOfYCqv82d2DYohEo6BcrBpXv/NUSNCDgh9rKpe7Adc\n"
    "9sC4jG3Jz6lc3Jg+81RlCDXZwQpi1Km1sm3fniJyd6/pPPjhYTGjLe+Jq5Co5vwA\n"
    "jfb0/VUJAtqXPr47lNHQLaVDukLnUf5VScvILUqSjZfAcV7hhZ1f+YypOHMG7ksc\n"
    "Gs3C+Brg1T2BfB5sqVuf0/IRSxbbedwcZt9DrTGAS5WKjL08Es1poazoIVzClrUQ\n"
    "E73mBUQjgnVJW9MjxA/FWdX7oWTHn87Ax95Me4nZ/vtJGuDKitX/GVYcQux8B1gV\n"
    "+gXYFDELiUZE4JgG44ik1TaaZwONHdYnxtzbVCpFAQKBgQDS49/YhNJ1OaIvJXX/\n"
    "4Lo1aZA+O32veyKNHmRy6E8Hp8VxiSOsd5ngGnoKphePQGC7BS06dkV0rlHgnuM+\n"
    "5Yta6r9YRRF5H+PiaFR8Ulxdhb1+aD1oUVGi4AjT3ICiQlszYfXWI0L93ccArrWR\n"
    "QWOk2N6BOA2k3a9xqAKOPl3PPwKBgQDC3prEY3Hm3B41AHW/KvyFjCJ3Iux1UTVe\n"
    "cfun9AZXi+F6RPOZV7fgvCGGF74z09FyF8n/jFnzK7imNhO9IR0q3qx8xq8ixoL3\n"
    "CED1Wtulu+cNPvRs7bPD2z4rxzQW6Q5XZ/EtXj0xqTE/M3jDwwifzoictPFNe+9E\n"
    "kc9w60qjEQKBgQDMDv7sDSlvkILkR8U0AIltYWXXMc1d3TIDhqL/pNXDvI0KXP6N\n"
    "xXS5KiVo5GnrjQmMLWgkJ4jxbDOBu3x7wbTkFj1r9fkAUOE6lGUbnr4NKHnBNLAm\n"
    "nnj1tv4TsksttjN1Npafy6Lo7o2+lU7O7Iy0V7yFIG3jVzaKLV27sZEoFQKBgAoJ\n"
    "CrFYabI43blfB7FLlmuONuwpuUGlZ/kwJ4STtYvmoTr5uA3KjaaeKZ/NMzdaDiww\n"
    "+28UnEFAnCa7HDMeNHFTvFBErxo8XNw56ZZ5Elyrm498EXxWlW5dqQr6HD2dzOZF\n"
    "bQ8oDkCzdNzLWsnCDnykVzayvsZ9vmmqlKM9Cr/xAoGAMCgI7jLRDdlGJMBjdmHI\n"
    "VqpnWdZ5KhVL0RyNEoKN/EQgJ8KZw2GS5fdLIYK9/ut/duZp0xkjoqRf3NJl9WyU\n"
    "BDQcK8UFR1LRyCWSSUrq/jt1Qlakt2nDG78ftDWgz/5vQ33NZN5CLFVCFSeazoZU\n"
    "e/su/dv0pyT/dCPBQdPVyE4=\n"
    "-----END PRIVATE KEY-----\n";

const char kDevicePublic[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAoIgQvQ92QVg6TBJiajoY\n"
    "fEaFiq89MHmirtawe2Z7AFvr3pXayPeh4O1F+Zxa0FSD/am1uCcfw3HZENSthy+G\n"
    "5uSZbiVZ8T065ZGvUcnMfgTU9iE7hZKeTaFFEQsHuBKmXEI4tvMGOSqsiJi7V2Ov\n"
    "eW9s5qrDokZx5utzTaM6ulDQKZpcephQIqGlC3TolmNGw3M4m3/xNVZhyEkWK8jG\n"
    "ROOaWyFWH91UgkTMkkMTdTkuQslvWnq1O45p0iwwwMu6itwawNNmvlsYTxdAF4ad\n"
    "NS9oKE7TlPYnRN8cAwn7Irwf6vSaJtZmqZyB+v62F0ripgVSccL0pJcYdH4UnGXg\n"
    "LwIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

const char kServicePrivate[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvAIBADANBgkqhkiG9w0BAQEFAASCBKYwggSiAgEAAoIBAQDFrvXL4P0ELS2y\n"
    "zD88o6BxMrzx4tShB1voTktvyqtXk0tstHht+8Hf1zTBx/slmaCW2Jo/enbuswf6\n"
    "2VX63W8qSk7XFuDrfag5qOfVhb1eJVOFjq1762lUYi92cu+sJ7kBSSn1hoJtiUmx\n"
    "9fBjh/gYhQ/1yiYBQQVK7ouVMe3QMDa19Ix8iI3tAMBeL3SormxujjJMPk+0lKqr\n"
    "/LLQAoHOvSl9Lt0GcZQzilmQCwYdoaxE+xDvdoI8cPFGRWJFC2IHmO2sVAVy/lJq\n"
    "V0u5tDX3JN6DlfL+41gjRxAa+Rgp1ilbZfcbso6YixkjhwsUnqjb4OxJQM0QfGd1\n"
    "LdBQm8NFAgMBAAECgf94XuOmyP6TE/6DWWKvqAHr+rz0UJP7W3C5bRFzHwSBfCAW\n"
    "4+th3+qmJew2MPi8ZO2COAfwvVYIe3PJ4boerPM/+juPF25WFKYedgY8WH6cPnid\n"
    "FtpuIflqd4wUsiQRZJckT2imrwS8Yr5Ay9scC1TKL/+mBPjjFeGqr9KK6DZ9QgbS\n"
    "cUiV9KnIeEca/5hWZfMfWtIPDZ2j7INf7yUe6ZaNOaC5lPAJXycfNhs0VxQRo/Uk\n"
    "+Py2hcKaUJCX4p3x1zoKS2GxMhfycOjmDFXiaYI9QYH0I4O/iWfoDhAwd8DLSR5b\n"
    "y/iDt0wHb2goMh0faLB9OevJzw6d9cpMQxyvqcECgYEA/L2ZiYTPxjbUP/5oMSwt\n"
    "zS8/0sMM26g5DkNKuuUy/VVjboaOKHw+wbSne0Y4OsURuhuePdUSqZ53BwwYeuGr\n"
    "/Yb4F2Q6P2id/4MEBCA59a31Cr+/pCCNLRwI1BRGKZ0hCUtd0CY/1YZl7RlP6IEY\n"
    "BU1+8V2NV8T/ZdiCHRBX6mkCgYEAyDuYFcJLHMP2fyO4ZTqhMFxFMVs5VGHulUC9\n"
    "SXUNiECQf+yGyjnlUyJSQ5587pxbWZdQ0qdFUK7bBCvpaz3pWeDb8SjRrDTG3Mdr\n"
    "JIvia6dgKIddRG2D/rts2OVeNVEKFja3PKqcknYu/GhhY6WyzjqrThKXyycKWFMq\n"
    "coPGHn0CgYEA3ukyo9GZl48AQLjXmJcIhnHn7rHNg2ape+Tp4lEIWduX6QGQHDEJ\n"
    "ALufA+D48wyhB+4X8R0eaq+y92o5pRepI+CIq8jgftB8mcEqJ6FsvT0CZMqd8dor\n"
    "6d9SAgsnnshRPOtWAKHbpy30c9vhWIWTdAnXrnX+lazQPTlp+MxTXhECgYEAnAUj\n"
    "mkDMultPpP22XtpyYvZiy/SjFUdB2naZh7V3l+WHMsaguM6oDEFADIRgIKUg4Qxw\n"
    "49OGxTmaWwPEW9XgEDKP7re5uQ9erQWOTOnawbunx6zCVeFn6oMsa00+PRkqXOjB\n"
    "mrnuSolgTzkeOcERNHSuqqT+NkPzYaNb/eMD6xkCgYA6+4AtsPtTNnq96DAETpSA\n"
    "3F2aN8DphuvyuUXkOplPNFCI3FbgDnoboEogu2drJLNET8MV0Munzz0IZ4p546gn\n"
    "0VzidofQKPGLdi9HMFlBejIiJUaeGvSHKpID+0S/YtYJ4pGrZthTMCTt9ruzY2vD\n"
    "yh3Lbst8kk7mkXByWaBdzg==\n"
    "-----END PRIVATE KEY-----\n";

const char kServicePublic[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAxa71y+D9BC0tssw/PKOg\n"
    "cTK88eLUoQdb6E5Lb8qrV5NLbLR4bfvB39c0wcf7JZmgltiaP3p27rMH+tlV+t1v\n"
    "KkpO1xbg632oOajn1YW9XiVThY6te+tpVGIvdnLvrCe5AUkp9YaCbYlJsfXwY4f4\n"
    "GIUP9comAUEFSu6LlTHt0DA2tfSMfIiN7QDAXi90qK5sbo4yTD5PtJSqq/yy0AKB\n"
    "zr0pfS7dBnGUM4pZkAsGHaGsRPsQ73aCPHDxRkViRQtiB5jtrFQFcv5SaldLubQ1\n"
    "9yTeg5Xy/uNYI0cQGvkYKdYpW2X3G7KOmIsZI4cLFJ6o2+DsSUDNEHxndS3QUJvD\n"
    "RQIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace p2p_keys
